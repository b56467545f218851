// The model object: creation and settings, definitions and their placement, unique titles,
// notification of the views, captions and view numbers, reachability marks and reference paths.
#include "model.h"
#include "undo.h"

#include <initializer_list>
#include <new>
#include <vector>

int32_t g_refreshPending = 0;
uint32_t g_viewReleaseMask = 0;
int16_t g_omitTagPreference = 1;

namespace {

const DisplayNodeServices* g_displayServices = nullptr;

} // namespace

void SetDisplayNodeServices(const DisplayNodeServices* services) {
    g_displayServices = services;
}
const DisplayNodeServices* GetDisplayNodeServices() {
    return g_displayServices;
}

// --- creation and settings ----------------------------------------------------------------------

Model::Model() {
    EnvObject* environment = EnvAcquireEnvironment();
    syntax_ = new (std::nothrow) SyntaxServices(environment, true, true);
    EnvRelease(environment);
    undo_ = new (std::nothrow) UndoRecorder(this);
    if (undo_) undo_->Resume();
}

Model::~Model() {
    // The log first: its records own removed definitions that may still name live lists.
    delete undo_;
    undo_ = nullptr;
    // Everything goes in the order of its own list; the indexes are not walked first.
    elements_.DeleteAll(true);
    paramEntities_.DeleteAll(false);
    for (TextIndex* index : {&elementAttListNames_, &notationAttListNames_, &sharedNames_, &sharedTitles_})
        index->Abandon();
    elementAttLists_.DeleteAll();
    notations_.DeleteAll();
    notationAttLists_.DeleteAll();
    attributes_.DeleteAll();
    externalParamEntities_.Clear();
    entities_.DeleteAll();
    DeleteLines(comments);
    views_.Clear();
    delete syntax_;
    syntax_ = nullptr;
}

void Model::SetCaseSensitivity(bool general, bool entity) {
    generalCase_ = general ? 1 : 0;
    entityCase_ = entity ? 1 : 0;
    if (!syntax_) return;
    EnvObject* environment = EnvAcquireEnvironment();
    syntax_->Bind(environment, general, entity);
    EnvRelease(environment);
}

void Model::SetTitle(const XText& text) {
    if (title_.Equals(syntax_->generalNames, text)) return;
    title_.Assign(text);
    SetModified(true);
}

const XString& Model::RootName() const {
    static const XString kEmpty;
    return root_ ? root_->name : kEmpty;
}

int Model::SetRoot(const XText& name) {
    DefNode* definition = nullptr;
    if (name.Length() != 0) {
        definition = elements_.FindByName(name, syntax_->generalNames);
        if (!definition) return 0;
    } else {
        definition = root_ ? root_ : elements_.Head();
        if (!definition) definition = GetElementDef(AppString(kStrUntitled));
        if (!definition) return 0;
    }
    root_ = definition;
    elements_.MoveToHead(definition);
    SetModified(true);
    return 1;
}

bool Model::IsParamEntityName(const XText& name) const {
    // Asked of every name a content model holds: the marker is matched in place, not on a copy.
    const XSType* marker = syntax_->peMarker;
    return marker && name.Length() != 0 && marker->match(marker, name.Data(), name.Length()) != 0;
}

ModelDefList& Model::ListOf(const DefNode* definition) {
    return definition->Type() == kTypeParamDef ? paramEntities_ : elements_;
}

void Model::TitleFromName(XString& title, const XText& name, bool parameter) const {
    auto fromName = [&] {
        title.Assign(name);
        if (parameter) title.Remove(0, title.PrefixLength(syntax_->peMarker));
    };
    fromName();
    // Kept as titles are saved and read back (white space trimmed and collapsed): a title taken
    // from a name with white space could otherwise clash with another only once reopened. A
    // name of white space alone keeps it: no title is saved for it, and it is taken again.
    syntax_->NormalizeWhiteSpace(title, true, true, true);
    if (!title.Length()) fromName();
}

XString Model::NewDefinitionTitle(const XText& name, bool parameter) const {
    XString title;
    TitleFromName(title, name, parameter);
    const ModelDefList& list = parameter ? paramEntities_ : elements_;
    MakeUnique(title, true,
               [this, &list](const XString& t) { return list.FindByTitle(t, syntax_->titles) != nullptr; });
    return title;
}

// --- unique titles ------------------------------------------------------------------------------

uint16_t* Model::SerialDigits(int value, int width, uint16_t* end) {
    uint16_t* first = end;
    for (int rest = value; rest; rest /= 10)
        *--first = static_cast<uint16_t>('0' + rest % 10);
    while (end - first < width)
        *--first = '0';
    return first;
}

int Model::AppendSerial(XString& text, int n, bool skipOne, int width) {
    if (n != 0) {
        uint16_t end = text.Length();
        while (end > 0 && text.Data()[end - 1] >= '0' && text.Data()[end - 1] <= '9')
            --end;
        text.Truncate(end);
    }
    // Every unnamed attribute list and every clashing title is numbered: the dash and the digits
    // are made here as units and appended at once, not through a number text of their own.
    const int value = n + (skipOne ? 2 : 0);
    constexpr int kMostDigits = 20;
    if (value < 0 || width > kMostDigits) {
        XString digits;
        digits.SetInteger(value, static_cast<uint16_t>(width));
        if (n == 0) {
            static const uint16_t kDash[] = {'-', 0};
            text.AppendText(nullptr, kDash);
        }
        text.Append(digits);
        return n + 1;
    }
    uint16_t units[kMostDigits + 2];
    uint16_t* end = units + kMostDigits + 1;
    *end = 0;
    uint16_t* first = SerialDigits(value, width, end);
    if (n == 0) *--first = '-';
    text.AppendText(nullptr, first);
    return n + 1;
}

// --- definitions --------------------------------------------------------------------------------

DefNode* Model::FindDefinition(const XText& name, bool parameter) const {
    return parameter ? paramEntities_.FindByName(name, syntax_->entityNames)
                     : elements_.FindByName(name, syntax_->generalNames);
}

int Model::PlaceElementDef(DefNode* definition) {
    if (definition == root_) return elements_.Insert(definition, nullptr);
    return PlaceAfterRun(elements_, elementRun_, root_ && elements_.Contains(root_) ? root_ : nullptr,
                         definition);
}

int Model::PlaceParamEntityDef(DefNode* definition) {
    return PlaceAfterRun(paramEntities_, paramEntityRun_, nullptr, definition);
}

int Model::PlaceAfterRun(ModelDefList& list, RunEnd& run, DefNode* start, DefNode* definition) {
    // The walk over the run goes on from where it ended last time unless the run may have lost
    // a member since: another start, a definition put somewhere else, or content taken away
    // (removals close up the run; only the end itself has to be still listed).
    DefNode* after = start;
    if (run.start == start && run.reorders == list.Reorders() &&
        run.contentLosses == TreeNode::DefinitionContentLosses()) {
        // The end itself may have been taken out (to be placed again): the run then ends before it.
        if (run.end && list.Contains(run.end))
            after = run.end;
        else if (run.beforeEnd && list.Contains(run.beforeEnd))
            after = run.beforeEnd;
    }
    for (DefNode* d = after ? DefList::After(after) : list.Head(); d && d->FirstChild();
         d = DefList::After(d))
        after = d;
    if (!list.Insert(definition, after)) return 0;
    // A definition with content placed at the end of the run lengthens it.
    DefNode* end = definition->FirstChild() ? definition : after;
    run = {start, end, end ? static_cast<DefNode*>(end->PrevSibling()) : nullptr, list.Reorders(),
           TreeNode::DefinitionContentLosses()};
    return 1;
}

DefNode* Model::GetElementDef(const XText& name) {
    if (IsParamEntityName(name)) return GetParamEntityDef(name);
    DefNode* definition = elements_.FindByName(name, syntax_->generalNames);
    return definition ? PlaceAgain(definition, false) : AddDefinition(name, false);
}

DefNode* Model::GetParamEntityDef(const XText& name) {
    if (!IsParamEntityName(name)) return GetElementDef(name);
    DefNode* definition = paramEntities_.FindByName(name, syntax_->entityNames);
    return definition ? PlaceAgain(definition, true) : AddDefinition(name, true);
}

DefNode* Model::PlaceAgain(DefNode* definition, bool parameter) {
    (parameter ? paramEntities_ : elements_).Lift(definition);
    int placed = parameter ? PlaceParamEntityDef(definition) : PlaceElementDef(definition);
    return placed ? definition : nullptr;
}

DefNode* Model::AddDefinition(const XText& name, bool parameter) {
    auto* definition = new (std::nothrow) DefNode(name);
    if (!definition) return nullptr;
    if (parameter) definition->SetType(kTypeParamDef);
    definition->title.Assign(NewDefinitionTitle(name, parameter));
    if (!parameter) definition->SetOmitTag(g_omitTagPreference);
    if (!(parameter ? PlaceParamEntityDef(definition) : PlaceElementDef(definition))) {
        delete definition;
        return nullptr;
    }
    auto* before = static_cast<DefNode*>(definition->PrevSibling());
    if (parameter)
        undo_->RecordParamEntityDefAdded(definition, before);
    else
        undo_->RecordElementDefAdded(definition, before);
    SetModified(true);
    return definition;
}

RefNode* Model::NewElementRef(const XText& name, bool listsByKind) {
    bool parameter = IsParamEntityName(name);
    NodeType type = parameter ? kTypeParamRef : kTypeElementRef;
    DefNode* definition = FindDefinition(name, parameter);
    if (definition && !listsByKind)
        type = definition->Type() == kTypeParamDef ? kTypeParamRef : kTypeElementRef;
    // Not found: made here at once, without a second search for the name.
    if (!definition) definition = AddDefinition(name, parameter);
    if (!definition) return nullptr;
    auto* reference = new (std::nothrow) RefNode(definition, type);
    if (reference) SetModified(true);
    return reference;
}

RefNode* Model::NewParamEntityRef(const XText& name, bool listsByKind) {
    return NewElementRef(name, listsByKind);
}

ContentNode* Model::NewContentNode(NodeType type) {
    return new (std::nothrow) ContentNode(type);
}

void Model::ForgetDefinition(const DefNode* definition) {
    if (root_ == definition) root_ = nullptr;
    if (validationCursor_ == definition) validationCursor_ = nullptr;
}

bool Model::IsReferenced(const DefNode* definition) const {
    // Element and parameter-entity references both count: no reference may outlive its target.
    return elements_.CountReferences(definition) + paramEntities_.CountReferences(definition) > 0;
}

// --- views and modified state -------------------------------------------------------------------

bool Model::NotifyViews(ContentNode* node, int changeCode) {
    bool handled = false;
    for (auto* c = views_.FirstCell(); c; c = views_.NextCell(c))
        if (c->data->SyncWithModel(node, changeCode)) handled = true;
    return handled;
}

void Model::SetModified(bool state, bool force) {
    modified_ = state ? 1 : 0;
    if (modified_ != notifiedModified_ || force) {
        notifiedModified_ = modified_;
        NotifyModified();
    }
}

void Model::NotifyModified() {
    for (auto* c = views_.FirstCell(); c; c = views_.NextCell(c))
        c->data->UpdateTitle();
}

void Model::GetCaption(XString& caption) const {
    caption.Clear();
    if (modified_) caption.Assign(AppString("* "));
    caption.Append(title_);
    if (views_.Empty()) return;
    XString number;
    number.SetInteger(currentViewNumber_ + 1, 1);
    caption.Append(AppString(" : "));
    caption.Append(number);
}

int Model::AllocViewNumber() {
    viewNumberMask_ = static_cast<uint16_t>(viewNumberMask_ & ~g_viewReleaseMask);
    g_viewReleaseMask = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (viewNumberMask_ & (1u << bit)) continue;
        viewNumberMask_ = static_cast<uint16_t>(viewNumberMask_ | (1u << bit));
        currentViewNumber_ = bit + 1;
        return currentViewNumber_;
    }
    return 0; // all sixteen numbers in use
}

// --- reachability -------------------------------------------------------------------------------

void Model::MarkDefinitionsFrom(bool all) {
    if (all || !root_) {
        for (DefNode* d = elements_.Head(); d; d = DefList::After(d))
            d->mark = 1;
        for (DefNode* d = paramEntities_.Head(); d; d = DefList::After(d))
            d->mark = 1;
        return;
    }
    elements_.ClearMarks();
    paramEntities_.ClearMarks();
    root_->mark = 1;
    std::vector<DefNode*> pending;
    auto reach = [&pending](DefNode* d) {
        if (d->mark == 0) {
            d->mark = 2;
            pending.push_back(d);
        }
    };
    ForEachReferenced(root_, reach);
    while (!pending.empty()) {
        DefNode* d = pending.back();
        pending.pop_back();
        d->mark = 1;
        ForEachReferenced(d, reach);
    }
}

void Model::MarkReachableDefinitions() {
    if (root_ && elements_.Head() != root_ && elements_.Contains(root_)) elements_.MoveToHead(root_);
    for (DefNode* d = elements_.Head(); d; d = DefList::After(d))
        d->mark = 1;
    for (DefNode* d = paramEntities_.Head(); d; d = DefList::After(d))
        d->mark = 1;
    // Everything that a top-level definition reaches through definitions still marked 1 is
    // marked 0; a definition reached through itself stays top level.
    std::vector<DefNode*> pending;
    auto reach = [this, &pending](DefNode* d) {
        if (d->mark == 1 && d != root_) {
            d->mark = 2;
            pending.push_back(d);
        }
    };
    for (ModelDefList* list : {&elements_, &paramEntities_}) {
        for (DefNode* top = list->Head(); top; top = DefList::After(top)) {
            if (top->mark == 0) continue;
            ForEachReferenced(top, reach);
            while (!pending.empty()) {
                DefNode* d = pending.back();
                pending.pop_back();
                ForEachReferenced(d, reach);
                d->mark = 0;
            }
            top->mark = 1;
        }
    }
}

namespace {

// Looks in a definition's content for a reference to `target`, entering parameter-entity
// references whose definitions are not marked 4. On success `path` holds the found reference
// followed by the parameter-entity references passed, innermost first.
bool FindReferencePath(const DefNode* holder, const DefNode* target, std::vector<ContentNode*>& path,
                       std::vector<const DefNode*>& entered) {
    for (ContentNode* node = NextInContent(holder, holder); node; node = NextInContent(node, holder)) {
        if (!node->IsReference()) continue;
        DefNode* definition = static_cast<RefNode*>(node)->Definition();
        if (!definition) continue;
        if (definition == target) {
            path.push_back(node);
            return true;
        }
        if (node->Type() != kTypeParamRef || definition->mark == 4) continue;
        bool seen = false;
        for (const DefNode* d : entered)
            seen = seen || d == definition;
        if (seen) continue;
        entered.push_back(definition);
        if (FindReferencePath(definition, target, path, entered)) {
            path.push_back(node);
            return true;
        }
    }
    return false;
}

} // namespace

PtrRing<ContentNode>* Model::ReferencePath(DefNode* definition) {
    if (!definition || !definition->IsDefinition()) return nullptr;
    auto* ring = new (std::nothrow) PtrRing<ContentNode>;
    if (!ring) return nullptr;
    MarkReachableDefinitions();
    if (definition->mark == 1) {
        ring->Append(definition);
        MarkReachableDefinitions();
        return ring;
    }
    DefNode* target = definition;
    for (;;) {
        DefNode* holder = nullptr;
        std::vector<ContentNode*> path;
        for (ModelDefList* list : {&elements_, &paramEntities_}) {
            for (DefNode* d = list->Head(); d && !holder; d = DefList::After(d)) {
                if (d == definition || d->mark == 4) continue;
                std::vector<const DefNode*> entered;
                path.clear();
                if (FindReferencePath(d, target, path, entered)) holder = d;
            }
            if (holder) break;
        }
        if (holder) {
            for (ContentNode* reference : path) {
                ring->Append(reference);
                if (DefNode* d = static_cast<RefNode*>(reference)->Definition()) d->mark = 4;
            }
            if (holder->mark == 1) {
                ring->Append(holder);
                break;
            }
            holder->mark = 4;
            target = holder;
            continue;
        }
        // Dead end: drop the parameter-entity references and the element reference that led here.
        while (ring->LastCell() && ring->LastCell()->data->Type() == kTypeParamRef)
            ring->RemoveCell(ring->LastCell());
        auto* last = ring->LastCell();
        if (!last) break;
        target = static_cast<RefNode*>(ring->RemoveCell(last))->Definition();
        if (!target) break;
    }
    MarkReachableDefinitions();
    return ring;
}

void Model::ClearScratchLinks() {
    for (PtrRing<AttList>* lists : {&elementAttLists_, &notationAttLists_})
        for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
            c->data->scratch1 = c->data->scratch2 = 0;
    for (auto* c = attributes_.FirstCell(); c; c = attributes_.NextCell(c))
        c->data->scratch1 = c->data->scratch2 = 0;
    for (auto* c = entities_.FirstCell(); c; c = entities_.NextCell(c)) {
        c->data->scratch1 = 0;
        c->data->scratchPointer = nullptr;
    }
    for (auto* c = notations_.FirstCell(); c; c = notations_.NextCell(c))
        c->data->scratch1 = c->data->scratch2 = 0;
    elements_.ClearMarks();
    paramEntities_.ClearMarks();
    scratch1 = scratch2 = 0;
}

void Model::SetAttListWord(uint16_t value) {
    for (PtrRing<AttList>* lists : {&elementAttLists_, &notationAttLists_})
        for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
            c->data->flagWord = value;
}

void Model::RecordStep() {
    undo_->RecordStep();
}
