// Definition lists: the chain through the definitions' sibling links, the cursor, and the
// reference and terminal searches over the listed definitions' content.
#include "deflist.h"
#include "decls.h"
#include "model.h"

#include <vector>

namespace {

// Positions of the two process-wide searches.
struct SearchPosition {
    DefNode* definition = nullptr;
    ContentNode* node = nullptr;
};
SearchPosition g_referenceSearch;
SearchPosition g_terminalSearch;

template <class Match>
ContentNode* Continue(SearchPosition& position, DefNode* definition, ContentNode* from, Match match) {
    for (; definition; definition = DefList::After(definition), from = nullptr) {
        ContentNode* node = from ? NextInContent(from, definition) : NextInContent(definition, definition);
        for (; node; node = NextInContent(node, definition)) {
            if (match(node)) {
                position = {definition, node};
                return node;
            }
        }
    }
    position = {};
    return nullptr;
}

bool PointsAt(const ContentNode* node, const DefNode* definition) {
    return node->IsReference() && static_cast<const RefNode*>(node)->Definition() == definition;
}

bool IsTerminalOrDeclared(const ContentNode* node) {
    NodeKind kind = node->Kind();
    return kind == kKindTerminal || kind == kKindDeclared;
}

} // namespace

// --- DefList ------------------------------------------------------------------------------------

DefList::~DefList() {
    DeleteAll(false);
}

void DefList::DeleteAll(bool forgetAttLists) {
    // The indexes let all go at once without a walk of their own, which would visit every
    // definition once more in another order: each text leaves as its definition goes, one by one
    // along the chain. A lifted definition is not the list's to delete.
    members_.Clear();
    names_.Abandon();
    titles_.Abandon();
    if (lifted_) {
        lifted_->name.SetWatcher(nullptr);
        lifted_->title.SetWatcher(nullptr);
        lifted_ = nullptr;
    }
    cursor_ = nullptr;
    while (DefNode* definition = head_) {
        head_ = After(definition);
        // The chain's order is not the order of the blocks: the definition after the next is
        // asked for meanwhile, and the content of the next one (asked for a definition ago, so
        // its links are in), which mostly lies in one run.
        if (head_) {
            if (DefNode* second = After(head_)) PrefetchLines(second, sizeof(DefNode));
            if (TreeNode* content = head_->FirstChild()) PrefetchLines(content, kContentRunBytes);
        }
        if (forgetAttLists) definition->attList = nullptr;
        definition->Detach();
        delete definition;
    }
    names_.Clear();
    titles_.Clear();
}

int DefList::Remove(DefNode* definition) {
    if (!definition || !definition->IsDefinition() || !Contains(definition)) return 0;
    Unlink(definition);
    Unlisted(definition);
    return 1;
}

void DefList::Lift(DefNode* definition) {
    Unlink(definition);
    lifted_ = definition;
}

void DefList::Unlink(DefNode* definition) {
    if (cursor_ == definition) cursor_ = static_cast<DefNode*>(definition->PrevSibling());
    if (head_ == definition) head_ = After(definition);
    definition->Detach();
}

void DefList::Listed(DefNode* definition) {
    ++reorders_;
    if (definition == lifted_) {
        lifted_ = nullptr; // still filed
        return;
    }
    members_.Insert(definition);
    names_.Add(definition->name);
    titles_.Add(definition->title);
}

void DefList::Unlisted(DefNode* definition) {
    if (!members_.Erase(definition)) return;
    names_.Remove(definition->name);
    titles_.Remove(definition->title);
}

DefNode* DefList::FindByText(bool byTitle, const XText& text, const XSCmp* comparer) const {
    if (!comparer) return head_; // every text is equal without a comparer
    DefNode* found = nullptr;
    int matches = 0;
    (byTitle ? titles_ : names_).ForEachEqual(text, comparer, [&](void* holder) {
        found = static_cast<DefNode*>(holder);
        return ++matches < 2;
    });
    if (matches <= 1) return found;
    // Texts equal under this comparer but made under another (the case setting changed since):
    // the first from the head.
    for (DefNode* d = head_; d; d = After(d))
        if ((byTitle ? d->title : d->name).Equals(comparer, text)) return d;
    return nullptr;
}

void DefList::Prefetch(const uint64_t* keys, size_t count, bool byTitle) const {
    (byTitle ? titles_ : names_).Prefetch(keys, count);
}

DefNode* DefList::First() {
    cursor_ = head_;
    return head_;
}

DefNode* DefList::Next(DefNode* after) {
    if (!after) after = cursor_;
    cursor_ = after ? After(after) : head_;
    return cursor_;
}

void DefList::LinkAsHead(DefNode* definition) {
    definition->SetSiblingLink(head_);
    head_ = definition;
    Listed(definition);
}

int DefList::MoveToHead(DefNode* definition) {
    if (!definition || !definition->IsDefinition()) return 0;
    if (head_ == definition) return 1;
    if (Contains(definition)) Lift(definition);
    LinkAsHead(definition);
    return 1;
}

int DefList::CountReferences(const DefNode* definition, int* readOnly) const {
    int count = 0;
    for (const DefNode* d = head_; d; d = After(d)) {
        for (ContentNode* node = NextInContent(d, d); node; node = NextInContent(node, d)) {
            if (!PointsAt(node, definition)) continue;
            ++count;
            int state = node->ReadOnlyState();
            if (readOnly && state >= 2 && state <= 4) ++*readOnly;
        }
    }
    return count;
}

void DefList::RemoveReferences(Model& model, const DefNode* definition) {
    // Collected first: removing a reference changes the trees being walked.
    std::vector<ContentNode*> references;
    for (const DefNode* d = head_; d; d = After(d))
        for (ContentNode* node = NextInContent(d, d); node; node = NextInContent(node, d))
            if (PointsAt(node, definition)) references.push_back(node);
    for (ContentNode* reference : references)
        model.RemoveReference(reference);
}

ContentNode* DefList::FindFirstReference(const DefNode* definition) {
    return Continue(g_referenceSearch, head_, nullptr,
                    [definition](const ContentNode* node) { return PointsAt(node, definition); });
}

ContentNode* DefList::FindNextReference(const DefNode* definition) {
    if (!g_referenceSearch.node) return nullptr;
    return Continue(g_referenceSearch, g_referenceSearch.definition, g_referenceSearch.node,
                    [definition](const ContentNode* node) { return PointsAt(node, definition); });
}

ContentNode* DefList::FindFirstTerminal() {
    return Continue(g_terminalSearch, head_, nullptr, IsTerminalOrDeclared);
}

ContentNode* DefList::FindNextTerminal() {
    if (!g_terminalSearch.node) return nullptr;
    return Continue(g_terminalSearch, g_terminalSearch.definition, g_terminalSearch.node,
                    IsTerminalOrDeclared);
}

// --- ModelDefList -------------------------------------------------------------------------------

int ModelDefList::Insert(DefNode* definition, DefNode* after) {
    if (!definition || !definition->IsDefinition()) return 0;
    if (!head_ || !after || !Contains(after)) {
        LinkAsHead(definition);
        return 1;
    }
    definition->SetSiblingLink(after->Next());
    after->SetSiblingLink(definition);
    Listed(definition);
    return 1;
}

DefNode* ModelDefList::FindByName(const XText& name, const XSCmp* comparer) const {
    return FindByText(false, name, comparer);
}

DefNode* ModelDefList::FindByTitle(const XText& title, const XSCmp* comparer) const {
    return FindByText(true, title, comparer);
}

int ModelDefList::RemoveByName(const XText& name, const XSCmp* comparer) {
    if (name.Length() == 0) return 0;
    DefNode* definition = FindByName(name, comparer);
    if (!definition) return 0;
    if (definition->attList) definition->attList->RemoveMember(definition);
    return Remove(definition);
}

void ModelDefList::ClearMarks() {
    for (DefNode* d = head_; d; d = After(d))
        d->mark = 0;
}
