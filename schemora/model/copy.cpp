// Inserting copies: the model nodes behind a proxy tree (from the shelf, the clipboard or a drag
// within or between models) are copied into this model node by node, as one undo group; a copy
// that fails is unwound from a list of what it created.
#include "model.h"
#include "undo.h"

#include <new>

namespace {

// The kind fills the low 16 bits of a marker word, where Unwind masks it out. No kind is 0,
// because 0 is the word that ends the stack.
enum CreationMarker : Word {
    kCreatedDefinition = 1,
    kCreatedNode = 2, // made, not yet linked
    kLinkedNode = 3,  // linked; the link mode in the upper 16 bits
};
constexpr Word kPendingSibling = 4;

Word W(const void* pointer) {
    return reinterpret_cast<Word>(pointer);
}
template <class T> T* P(Word word) {
    return reinterpret_cast<T*>(word);
}

// Each child is detached before it is deleted, so FirstChild moves on to the next one.
void DeleteProxyChildren(ProxyNode* proxy) {
    while (TreeNode* child = proxy->FirstChild()) {
        child->Detach();
        delete child;
    }
}

} // namespace

// One run of InsertCopy: the work lists and the unwinding of a failed copy.
class CopyRun {
  public:
    explicit CopyRun(Model& model) : model_(model) {
        created_.Push(0);
        pending_.Push(0);
    }
    bool Copy(ProxyNode* root, ContentNode* target, int mode);
    void Unwind();

  private:
    // The object goes in first and the marker on top, because Unwind pops the marker to learn what
    // to do with the object below it.
    bool Record(Word object, Word marker) { return created_.Push(object) && created_.Push(marker); }

    Model& model_;
    BlockStack created_{20}; // (object, marker) pairs above a 0 word
    BlockStack pending_{20}; // (4, next source sibling, copy of the ancestor) above a 0 word
};

// Walks the proxy tree depth first without recursion. Each round copies the node behind one proxy,
// links the copy at target by mode and picks the next proxy: first child, next sibling, or a
// sibling saved on pending_. On false the nodes made so far remain, and the caller must call
// Unwind.
bool CopyRun::Copy(ProxyNode* root, ContentNode* target, int mode) {
    const XSCmp* generalNames = model_.syntax_->generalNames;
    const XSCmp* entityNames = model_.syntax_->entityNames;
    ProxyNode* proxy = root;
    for (;;) {
        // Content appended to a reference belongs to the definition it names, so the children are
        // linked there.
        if (target->IsReference() && mode == kLinkAppendChild) {
            target = static_cast<RefNode*>(target)->Definition();
            if (!target) return false;
        }
        // Beside a definition only another definition can stand: the copy is then the definition
        // itself, with no reference node made for it.
        bool topLevel = target->IsDefinition() && (mode == kLinkBefore || mode == kLinkAfter);
        ContentNode* source = proxy->target;
        if (!source) return false;
        DefNode* sourceDefinition = nullptr;
        if (source->IsDefinition())
            sourceDefinition = static_cast<DefNode*>(source);
        else if (source->IsReference())
            sourceDefinition = static_cast<RefNode*>(source)->Definition();
        if ((source->IsReference() && !sourceDefinition) || (!sourceDefinition && topLevel)) return false;

        bool copyContent = proxy->FirstChild() != nullptr;
        DefNode* definition = nullptr;
        if (sourceDefinition) {
            bool parameter = sourceDefinition->Type() == kTypeParamDef;
            definition = parameter ? model_.paramEntities_.FindByName(sourceDefinition->name, entityNames)
                                   : model_.elements_.FindByName(sourceDefinition->name, generalNames);
            if (definition) {
                if (topLevel) {
                    model_.redefinitionWarning_ = kRedefinitionRefused;
                    return false;
                }
                // Source and copy share one definition, so its content is in this model already
                // and is not copied into itself.
                if (copyContent && definition == sourceDefinition) {
                    copyContent = false;
                } else if (copyContent && definition->FirstChild()) {
                    // The name has other content in this model, which is kept. The proxy children
                    // go too, so that the returned tree shows only what was copied.
                    model_.redefinitionWarning_ = kRedefinitionContentDropped;
                    DeleteProxyChildren(proxy);
                    copyContent = false;
                }
            } else {
                definition = model_.ImportDefinition(sourceDefinition);
                if (!definition || !Record(W(definition), kCreatedDefinition)) return false;
            }
        }

        ContentNode* result = nullptr;
        // An existing name was refused above, so here the definition has just been imported and is
        // already recorded.
        if (topLevel) {
            result = definition;
            model_.NotifyViews(definition, kChangeLinkedNode);
        } else {
            result = definition ? static_cast<ContentNode*>(new (std::nothrow) RefNode(definition))
                                : model_.NewContentNode(source->Type());
            if (!result) return false;
            // Recorded before it is linked: if the linking fails, Unwind still finds the node and
            // deletes it.
            if (!Record(W(result), kCreatedNode)) {
                delete result;
                return false;
            }
            if (!model_.LinkNode(target, result, mode)) return false;
            // Only the marker is replaced and the object stays below it. Unwind will now remove
            // the node from the model instead of deleting it. A mode of 2 gives the marker
            // 0x20003.
            Word marker = 0;
            created_.Pop(&marker);
            created_.Push(kLinkedNode | (Word(mode) << 16));
        }
        // From here on the proxy stands for the copy, which is how the caller learns of the new
        // nodes.
        proxy->target = result;
        proxy->SetType(result->Type());

        if (proxy->FirstChild() && copyContent) {
            // The next sibling must wait until this subtree is done, and is then linked after this
            // copy. The root's own siblings are not part of the copy.
            if (proxy != root && proxy->Next())
                if (!pending_.Push(W(result)) || !pending_.Push(W(proxy->Next())) ||
                    !pending_.Push(kPendingSibling))
                    return false;
            proxy = proxy->FirstProxy();
            target = result;
            mode = kLinkAppendChild;
            continue;
        }
        if (proxy != root && proxy->Next()) {
            proxy = proxy->NextProxy();
            target = result;
            mode = kLinkAfter;
            continue;
        }
        // The branch is finished. For a root with children B and C, where B has a child D, B's
        // copy and C were saved before going down; after D they are popped and C is linked after
        // B's copy. The next pop gives 0 and ends the run.
        Word marker = 0;
        pending_.Pop(&marker);
        if (marker != kPendingSibling) return true;
        Word sibling = 0;
        Word ancestor = 0;
        pending_.Pop(&sibling);
        pending_.Pop(&ancestor);
        proxy = P<ProxyNode>(sibling);
        target = P<ContentNode>(ancestor);
        mode = kLinkAfter;
    }
}

// Goes from the newest entry to the oldest, so nodes leave before the definitions that were made
// ahead of them.
void CopyRun::Unwind() {
    for (;;) {
        Word marker = 0;
        if (!created_.Pop(&marker) || marker == 0) return;
        Word object = 0;
        created_.Pop(&object);
        switch (marker & 0xFFFF) {
        case kCreatedDefinition: {
            auto* definition = P<DefNode>(object);
            ModelDefList& list = model_.ListOf(definition);
            // Read before the removal, because the undo record needs the old position.
            DefNode* previous = static_cast<DefNode*>(definition->PrevSibling());
            const XSCmp* comparer = definition->Type() == kTypeParamDef ? model_.syntax_->entityNames
                                                                        : model_.syntax_->generalNames;
            if (!list.RemoveByName(definition->name, comparer)) break;
            model_.ForgetDefinition(definition);
            bool owned = definition->Type() == kTypeParamDef
                             ? model_.undo_->RecordParamEntityDefRemoved(definition, previous)
                             : model_.undo_->RecordElementDefRemoved(definition, previous);
            // A definition that the undo record has taken over must stay alive; otherwise it is
            // deleted here.
            if (!owned) delete definition;
            break;
        }
        case kCreatedNode:
            delete P<ContentNode>(object);
            break;
        case kLinkedNode:
            model_.RemoveNode(P<ContentNode>(object));
            break;
        default:
            break;
        }
    }
}

// Works on a clone of the proxy tree, so source keeps pointing at the original nodes. Returns the
// clone, its copied proxies now pointing at the copies, or null after a failure has been unwound.
ProxyNode* Model::InsertCopy(ContentNode* target, ProxyNode* source, int mode) {
    if (!target || !source) return nullptr;
    if (mode == kLinkAbove && (target->IsDefinition() || source->SkipOccurrence()->FirstChild()))
        return nullptr;
    // A nested call leaves the warning alone, so the outermost caller still sees it.
    if (copyDepth_ == 0) redefinitionWarning_ = kRedefinitionNone;
    SetViewRefresh(false);
    undo_->BeginGroup();
    ++copyDepth_;

    ProxyNode* copy = source->CloneShape();
    CopyRun run(*this);
    bool ok = copy && run.Copy(copy, target, mode);
    if (!ok) {
        // Runs before EndGroup, so the removals fall into the same undo group as the insertions
        // they cancel.
        run.Unwind();
        delete copy;
        copy = nullptr;
    }

    SetModified(true);
    --copyDepth_;
    undo_->EndGroup();
    SetViewRefresh(true);
    NotifyViews(elements_.Head(), kChangeRedrawAll);
    return copy;
}
