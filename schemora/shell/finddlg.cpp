// Find and Replace of element and parameter-entity references in one tree view. The search runs
// over a tree of proxies that copies the view's display trees and extends them, breadth first,
// with the model content the view does not show, each model node once. Showing a reference
// expands the diagram along its path; the next showing contracts it again.
#include "objdlgs.h"
#include "app.h"
#include "treeview.h"

#include "dlgtext.h"

#include "undo.h"

#include <algorithm>
#include <unordered_set>

using namespace dlgtext;

namespace {

enum : int {
    // CheckRadioButton takes kElements and kParamEntities as the ends of its range and clears
    // every button between them, so kElements must keep the smaller number.
    kFindEdit = 300,
    kReplaceEdit = 304,
    kElements = 421,
    kParamEntities = 446,
    kFindNext = 28,
    kReplace = 31,
    kReplaceAll = 32,
    kFindReplace = 33,
};

// Selection in the view goes to the node together with its occurrence, whereas the search holds
// nodes with the occurrence skipped.
DisplayNode* Governing(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->WithOccurrence());
}

// Pre-order within the subtree of `top` (the walk leaves it at the end).
template <class Node, class Visit> void Preorder(Node* top, Visit visit) {
    // The end is fixed before the walk starts, so a visitor must not add or remove nodes. It is
    // null for the last tree, where the walk stops by itself.
    TreeNode* end = top->NextSkippingChildren();
    for (TreeNode* n = top; n && n != end; n = n->NextPreorder())
        visit(static_cast<Node*>(n));
}

} // namespace

// The search root is an empty proxy without a target. It only holds the copied trees as children
// and can never match a search.
CFindReplaceNodeDlg::CFindReplaceNodeDlg(CWnd* parent, ViewPort* view)
    : KitDialog(IDD_FIND_REPLACE, parent, DialogPosition(IDD_FIND_REPLACE)), savedSelection(view->selected),
      searchRoot(new ProxyNode), view_(view), model_(view->GetModel()) {}

CFindReplaceNodeDlg::~CFindReplaceNodeDlg() {
    delete searchRoot;
}

BOOL CFindReplaceNodeDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    index.clear();
    savedSelection = view_->selected;
    savedVisible = view_->visible;
    // A selected reference stands for the definition it names, so both edit fields start with that
    // name and the search with its kind.
    if (ContentNode* node = savedSelection ? savedSelection->SkipOccurrence()->target : nullptr) {
        if (node->IsReference()) node = static_cast<RefNode*>(node)->Definition();
        if (node && node->IsDefinition()) {
            XString name(static_cast<DefNode*>(node)->name);
            // Parameter-entity names are stored with their marker but shown without it: "%text"
            // appears as "text". SearchedDefinition and ReplaceCurrent put it back in front.
            if (uint16_t marker = name.PrefixLength(model_->Syntax()->peMarker)) name.Remove(0, marker);
            findText = replaceText = name;
            kind = node->Kind();
        }
    }
    SetItemText(m_hWnd, kFindEdit, findText);
    SetItemText(m_hWnd, kReplaceEdit, replaceText);
    BuildSearchTree(savedSelection);
    // With nothing selected, or a selection outside the copied trees, the search starts at the
    // first tree.
    if (!current) current = searchRoot->FirstProxy();
    OpenElidedRuns();
    ShowNode(current);
    SelectText(::GetDlgItem(m_hWnd, kFindEdit));
    ::CheckRadioButton(m_hWnd, kElements, kParamEntities,
                       kind == kKindParamEntity ? kParamEntities : kElements);
    return TRUE;
}

// Fills index, which maps each model node to the display node that shows it, or to null if none
// does. Nodes already there are passed over, so after a replacement a second call adds only what
// is missing.
void CFindReplaceNodeDlg::BuildSearchTree(DisplayNode* start) {
    for (DisplayNode* root = view_->Roots(); root; root = root->After()) {
        if (!root->target || index.count(root->target)) continue;
        ProxyNode* copy = root->CloneShape();
        if (!copy) break;
        // The copy has the display tree's shape: both pre-orders meet node for node.
        TreeNode* endCopy = copy->NextSkippingChildren();
        TreeNode* shown = root;
        for (TreeNode* c = copy; c && c != endCopy; c = c->NextPreorder(), shown = shown->NextPreorder()) {
            auto* search = static_cast<ProxyNode*>(c);
            auto* display = static_cast<DisplayNode*>(shown);
            if (search->target) index.emplace(search->target, display);
            // This places the search at the user's selection. A null start matches no display node
            // and leaves current alone.
            if (display == start) current = search->SkipOccurrence();
        }
        searchRoot->AppendChild(copy);
    }
    // Level by level: the content each node stands for, unless an earlier node has it.
    std::vector<ProxyNode*> level;
    for (ProxyNode* top = searchRoot->FirstProxy(); top; top = top->NextProxy())
        level.push_back(top);
    while (!level.empty()) {
        std::vector<ProxyNode*> next;
        for (ProxyNode* node : level) {
            ContentNode* model = node->target;
            if (model && model->IsReference()) model = static_cast<RefNode*>(model)->Definition();
            if (model && (model->HasOwnChildren()))
                for (ContentNode* child = model->FirstContent(); child; child = child->NextContent()) {
                    // This test also ends the walk for recursive models. If element a contains a
                    // reference to a, the content of a is already listed when that reference is
                    // reached, and nothing is added below it.
                    if (index.count(child)) continue;
                    auto* made = new ProxyNode(child->Type());
                    made->target = child;
                    node->AppendChild(made);
                    // Null says that the node exists but is not on display; ShowNode then finds
                    // the way to it through its parents.
                    index.emplace(child, nullptr);
                }
            for (ProxyNode* child = node->FirstProxy(); child; child = child->NextProxy())
                next.push_back(child);
        }
        level.swap(next);
    }
}

void CFindReplaceNodeDlg::OpenElidedRuns() {
    elidedRuns.clear();
    hiddenRuns.clear();
    for (DisplayNode* root = view_->Roots(); root; root = root->After())
        Preorder<DisplayNode>(root, [this](DisplayNode* n) {
            if (n->elided) elidedRuns.push_back(n);
            if (n->hidden) hiddenRuns.push_back(n);
        });
    runsRecorded = true;
    for (DisplayNode* node : elidedRuns) {
        // An earlier expansion in this loop may already have opened this run.
        if (!node->elided) continue;
        view_->SelectNode(Governing(node));
        if (!view_->ExpandNode(node, ExpandMode::Expand)) break;
    }
}

// Contracting and retargeting destroy display nodes. This must follow every such update, before a
// stored pointer is used again. It compares addresses with the living nodes and never looks into a
// stored one.
void CFindReplaceNodeDlg::ForgetVanishedDisplays() {
    std::unordered_set<const DisplayNode*> alive;
    for (DisplayNode* root = view_->Roots(); root; root = root->After())
        Preorder<DisplayNode>(root, [&alive](DisplayNode* n) { alive.insert(n); });
    // The entry stays with a null display, so the model node still counts as listed and can be
    // shown again later.
    for (auto& entry : index)
        if (entry.second && !alive.count(entry.second)) entry.second = nullptr;
    expanded.erase(std::remove_if(expanded.begin(), expanded.end(),
                                  [&alive](DisplayNode* d) { return !alive.count(d); }),
                   expanded.end());
    if (savedSelection && !alive.count(savedSelection)) savedSelection = nullptr;
    auto gone = [&alive](DisplayNode* d) { return !alive.count(d); };
    elidedRuns.erase(std::remove_if(elidedRuns.begin(), elidedRuns.end(), gone), elidedRuns.end());
    hiddenRuns.erase(std::remove_if(hiddenRuns.begin(), hiddenRuns.end(), gone), hiddenRuns.end());
}

void CFindReplaceNodeDlg::RestoreView() {
    view_->SelectNode(savedSelection);
    RECT r = savedVisible;
    const RECT& extent = view_->diagram;
    // Right and bottom are corrected before left and top, so the left and top edges win when the
    // diagram is smaller than the window. A view of 50 to 150 over a diagram of 0 to 80 moves to
    // -20 to 80, then to 0 to 100.
    if (r.right > extent.right) OffsetRect(&r, extent.right - r.right, 0);
    if (r.left < extent.left) OffsetRect(&r, extent.left - r.left, 0);
    if (r.bottom > extent.bottom) OffsetRect(&r, 0, extent.bottom - r.bottom);
    if (r.top < extent.top) OffsetRect(&r, 0, extent.top - r.top);
    view_->SetVisibleExtent(r.left, r.top, r.right, r.bottom);
    view_->RequestUpdate(false);
    view_->FlushUpdate();
}

bool CFindReplaceNodeDlg::ShowNode(ProxyNode* node) {
    bool contracted = !expanded.empty();
    // Expansions are undone last first: an inner one lies within an outer one and would vanish
    // with it. The list holds only what this dialog opened, so the user's own expansions stay.
    while (!expanded.empty()) {
        view_->ExpandNode(expanded.back(), ExpandMode::Contract);
        expanded.pop_back();
    }
    if (contracted) {
        view_->RequestUpdate(true);
        view_->FlushUpdate();
        ForgetVanishedDisplays();
    }
    if (!node) {
        RestoreView();
        return true;
    }
    std::vector<ProxyNode*> path;
    DisplayNode* display = nullptr;
    // Climbs from the wanted node to the nearest ancestor on display and collects the undisplayed
    // nodes passed on the way.
    for (ProxyNode* n = node; n && n != searchRoot; n = n->ParentProxy()) {
        auto found = index.find(n->target);
        if (found != index.end() && found->second) {
            display = found->second;
            break;
        }
        path.push_back(n);
    }
    if (!display) return false;
    // The path was collected from the bottom up, so it is walked backwards: from the displayed
    // ancestor down, one level at a time.
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        if (!display->FirstChild()) {
            view_->SelectNode(Governing(display));
            if (view_->ExpandNode(display, ExpandMode::Expand)) expanded.push_back(display);
        }
        DisplayNode* child = display->First();
        while (child && child->target != (*step)->target)
            child = child->After();
        // The expansions made so far stay in the list, and the next call contracts them.
        if (!child) return false;
        display = child;
    }
    view_->SelectNode(Governing(display));

    // The area to show includes the nearest enclosing reference or definition, so the user sees
    // where the node belongs.
    RECT r = display->box;
    for (DisplayNode* up = display->Up(); up; up = up->Up())
        if (up->IsReference() || up->IsDefinition()) {
            UnionRect(&r, &r, &up->box);
            break;
        }
    const RECT& seen = view_->visible;
    int width = seen.right - seen.left, height = seen.bottom - seen.top;
    // An area smaller than the window is widened around its middle. With 40 to 100 and a window of
    // 200, grow is 140 and the result is -30 to 170; a diagram that begins at 0 then shifts it to
    // 0 to 200.
    if (r.right - r.left < width) {
        int grow = width - (r.right - r.left);
        r.left -= grow / 2;
        r.right = r.left + width;
    }
    if (r.bottom - r.top < height) {
        int grow = height - (r.bottom - r.top);
        r.top -= grow / 2;
        r.bottom = r.top + height;
    }
    if (r.left < view_->diagram.left) OffsetRect(&r, view_->diagram.left - r.left, 0);
    view_->SetVisibleExtent(r.left, r.top, r.right, r.bottom);
    view_->RequestUpdate(true);
    view_->FlushUpdate();
    ForgetVanishedDisplays();
    return true;
}

DefNode* CFindReplaceNodeDlg::SearchedDefinition() {
    // The field is read directly, since pressing Enter runs a command without the field losing the
    // focus. Null is returned for a name the model does not define.
    findText = ItemXText(m_hWnd, kFindEdit);
    const SyntaxServices* syntax = model_->Syntax();
    if (kind == kKindParamEntity) {
        XString name(syntax->percent);
        name.Append(findText);
        return model_->ParamEntities().FindByName(name, syntax->entityNames);
    }
    return model_->Elements().FindByName(findText, syntax->generalNames);
}

bool CFindReplaceNodeDlg::FindNext(bool currentCounts) {
    DefNode* definition = SearchedDefinition();
    if (!definition || !current) return false;
    // References are matched by the definition they point to, so the case rules matter only once,
    // in the lookup of the name.
    auto refersTo = [definition](const ProxyNode* n) {
        return n->target && n->target->IsReference() &&
               static_cast<RefNode*>(n->target)->Definition() == definition;
    };
    if (currentCounts && refersTo(current)) return true;
    ProxyNode* n = current;
    for (;;) {
        n = static_cast<ProxyNode*>(n->NextPreorder());
        // After the last node the search goes on from the top and ends when it is back at current.
        // A sole match that is already current therefore counts as not found.
        if (!n) n = searchRoot;
        if (n == current) return false;
        // A match that cannot be brought into view is passed over, and current moves only to a
        // node that is shown.
        if (refersTo(n) && ShowNode(n)) {
            current = n;
            return true;
        }
    }
}

RefNode* CFindReplaceNodeDlg::CurrentReference() const {
    if (!current) return nullptr;
    ContentNode* node = current->SkipOccurrence()->target;
    // The kind must agree with the chosen radio button, so switching it makes the current node
    // unfit for replacing until the next find.
    if (!node || !node->IsReference() || node->Kind() != kind) return nullptr;
    return static_cast<RefNode*>(node);
}

bool CFindReplaceNodeDlg::CanReplaceCurrent() const {
    RefNode* reference = CurrentReference();
    int state = reference ? reference->ReadOnlyState() : -1;
    // Only states 0 and 1 allow a change. The -1 stands for no suitable reference and is refused
    // the same way.
    return state == 0 || state == 1;
}

void CFindReplaceNodeDlg::PruneSubtree(ProxyNode* node) {
    while (ProxyNode* child = static_cast<ProxyNode*>(node->LastChild())) {
        // The index entries go while the targets can still be read. Without this, BuildSearchTree
        // would take the content for listed and not attach it elsewhere.
        Preorder<ProxyNode>(child, [this](ProxyNode* n) {
            if (n->target) index.erase(n->target);
        });
        child->Detach();
        delete child;
    }
}

bool CFindReplaceNodeDlg::ReplaceCurrent() {
    findText = ItemXText(m_hWnd, kFindEdit);
    replaceText = ItemXText(m_hWnd, kReplaceEdit);
    RefNode* reference = CurrentReference();
    if (!reference || !reference->Definition()) return false;
    const SyntaxServices* syntax = model_->Syntax();
    bool parameter = kind == kKindParamEntity;
    XString wanted(parameter ? syntax->percent : XString());
    wanted.Append(findText);
    // The current reference must still carry the name in the find field. After the user edits that
    // field, a replacement is refused until a matching reference is found.
    if (!reference->Definition()->name.Equals(parameter ? syntax->entityNames : syntax->generalNames, wanted))
        return false;
    // From here on RestoreElidedRuns does nothing, so closing the dialog leaves the elided and
    // hidden flags as they are.
    runsRecorded = false;
    XString name(parameter ? syntax->percent : XString());
    name.Append(replaceText);

    ProxyNode* node = current->SkipOccurrence();
    bool pruned = false;
    if (node->FirstChild()) {
        // The proxies below the reference show the content of its old definition, which will no
        // longer belong there. BuildSearchTree at the end finds that content another place if it
        // is still reachable.
        PruneSubtree(node);
        pruned = true;
        auto shown = index.find(node->target);
        if (shown != index.end() && shown->second) {
            DisplayNode* display = shown->second;
            // Tested before contracting, which may destroy the selected display. The selection to
            // restore then moves up to the reference itself.
            bool savedBelow =
                savedSelection && savedSelection != display && display->Contains(savedSelection);
            view_->ExpandNode(display, ExpandMode::Contract);
            view_->RequestUpdate(false);
            view_->FlushUpdate();
            if (savedBelow) savedSelection = display;
        }
        ForgetVanishedDisplays();
    }

    // The group makes the whole retargeting one undo step.
    model_->Undo()->BeginGroup();
    int done = parameter ? model_->RetargetParamEntityReference(reference, name)
                         : model_->RetargetReference(reference, name);
    model_->Undo()->EndGroup();
    ForgetVanishedDisplays();

    bool dropped = false;
    if (done) {
        ContentNode* target = reference->Definition();
        // A definition shown as a tree of its own may lose that place once something refers to it.
        // If the view no longer lists it, its copy is dropped here and the rebuild below attaches
        // its content under a reference.
        for (ProxyNode* top = searchRoot->FirstProxy(); top && target; top = top->NextProxy()) {
            if (top->target != target) continue;
            bool listed = false;
            for (DisplayNode* root = view_->Roots(); root && !listed; root = root->After())
                listed = root->target == target;
            if (listed) break;
            bool heldCurrent = false;
            Preorder<ProxyNode>(top, [&](ProxyNode* n) {
                if (n == current) heldCurrent = true;
                if (n->target) index.erase(n->target);
            });
            top->Detach();
            delete top;
            dropped = true;
            // The current node was deleted with the tree, so the search starts again at the first
            // one.
            if (heldCurrent) {
                expanded.clear();
                current = searchRoot->FirstProxy();
                ShowNode(current);
            }
            break;
        }
    }
    if (pruned || dropped) BuildSearchTree(nullptr);
    if (done) view_->FlushUpdate();
    return done != 0;
}

void CFindReplaceNodeDlg::RestoreElidedRuns() {
    // The flags are written only if no replacement was tried. The lists hold living nodes because
    // ForgetVanishedDisplays removes the others.
    if (!runsRecorded) return;
    for (DisplayNode* node : hiddenRuns)
        node->hidden = 1;
    for (DisplayNode* node : elidedRuns)
        node->elided = 1;
    view_->RequestUpdate(false);
    view_->FlushUpdate();
}

// Always returns false, so that a check can report and fail in one statement.
bool CFindReplaceNodeDlg::Refuse(const char* message, bool plain) {
    if (plain)
        Plain(message);
    else
        Error(message);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
}

bool CFindReplaceNodeDlg::NamesValid(bool find, bool replace) {
    const XSType* type = model_->Syntax()->name;
    if (find && !ItemXText(m_hWnd, kFindEdit).Is(type)) return Refuse("Invalid name to find.", false);
    if (replace && !ItemXText(m_hWnd, kReplaceEdit).Is(type))
        return Refuse("Invalid name to replace.", false);
    return true;
}

void CFindReplaceNodeDlg::ReplaceAll() {
    if (!NamesValid(true, true)) return;
    // The current reference counts for the first search only; otherwise a match already shown
    // would be left out.
    if (!FindNext(true)) {
        Refuse("No occurrences found.", true);
        return;
    }
    // Disabling the dialog takes the focus away; it comes back to where it was.
    HWND focus = ::GetFocus();
    if (!focus || !::IsChild(m_hWnd, focus)) focus = ::GetDlgItem(m_hWnd, kReplaceAll);
    // Messages are handled during the loop, and a disabled dialog cannot start a second command in
    // the middle of it.
    EnableWindow(FALSE);
    ContentNode* skipped = nullptr;
    bool readOnlyMet = false, failed = false;
    for (;;) {
        if (!CanReplaceCurrent()) {
            readOnlyMet = true;
            ContentNode* here = current->target;
            // Read-only references keep matching, and the search goes round in a circle. The first
            // one is remembered, and meeting it again means that a full round is done.
            if (!skipped)
                skipped = here;
            else if (skipped == here)
                break;
        } else if (!ReplaceCurrent()) {
            Refuse("Invalid replacement attempted.", false);
            failed = true;
            break;
        }
        DtdEditorApp::DrainMessageQueue();
        if (!FindNext(false)) break;
    }
    EnableWindow(TRUE);
    if (::IsWindow(focus) && ::IsWindowEnabled(focus)) ::SetFocus(focus);
    if (failed) return;
    if (readOnlyMet)
        Error("Read-only node(s) ignored.");
    else
        Plain("Replace operation complete.");
}

BOOL CFindReplaceNodeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kFindNext:
        // NamesValid has already told the user about a bad name, so a failure there gives no
        // second message.
        if (NamesValid(true, false) && !FindNext(false)) Refuse("No occurrences found.", true);
        return TRUE;
    case kReplace:
        if (!NamesValid(false, true)) return TRUE;
        if (!CanReplaceCurrent())
            Refuse("Read-only node(s) ignored.", false);
        else if (!ReplaceCurrent())
            Refuse("Invalid replacement attempted.", false);
        return TRUE;
    case kFindReplace:
        if (!NamesValid(true, true)) return TRUE;
        if (!CanReplaceCurrent())
            Refuse("Read-only node(s) ignored.", false);
        else if (!ReplaceCurrent())
            Refuse("Invalid replacement attempted.", false);
        else if (!FindNext(false))
            Refuse("No occurrences found.", true);
        return TRUE;
    case kReplaceAll:
        ReplaceAll();
        return TRUE;
    case kElements:
    case kParamEntities:
        kind = id == kElements ? kKindElement : kKindParamEntity;
        ::CheckRadioButton(m_hWnd, kElements, kParamEntities, id);
        return TRUE;
    case kFindEdit:
    case kReplaceEdit:
        // The text is kept when the field loses the focus; the commands read the fields themselves
        // again.
        if (code == EN_KILLFOCUS) (id == kFindEdit ? findText : replaceText) = ItemXText(m_hWnd, id);
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

void CFindReplaceNodeDlg::OnCancel() {
    // The dialog's expansions are contracted and selection and position restored first; the elided
    // runs are closed after that, while the view is still in use by the dialog.
    ShowNode(nullptr);
    RestoreElidedRuns();
    KitDialog::OnCancel();
}
