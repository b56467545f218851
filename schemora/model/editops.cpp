// Structural edit operations: removing and detaching nodes, occurrences, type changes, renames,
// retitles and retargeting of references, deleting definitions and importing definitions from
// another model. Each keeps the tree legal (checking it afterwards and putting it back when the
// check fails), records its steps for undo and tells the views.
#include "model.h"
#include "undo.h"

#include <initializer_list>
#include <new>
#include <vector>

namespace {

// The node types that RemoveNode may take out while they have several children, which then stand
// in the node's place as a run. With a single child the type does not matter.
bool IsSpliceable(const TreeNode* node) {
    int32_t type = node->Type();
    return type == kTypeGeneric || type == kTypeSequence || type == kTypeSelection || type == kTypeAll;
}

// Lets the edit operations take either a definition or a reference to it. Other nodes and null
// give null, which the callers treat as a refusal.
DefNode* DefinitionBehind(ContentNode* node) {
    if (!node) return nullptr;
    if (node->IsDefinition()) return static_cast<DefNode*>(node);
    if (node->IsReference()) return static_cast<RefNode*>(node)->Definition();
    return nullptr;
}

// Checks the whole tree under top after a change, by the rules for a definition or for loose
// content. A non-null result means that the change broke the structure and must be put back.
ContentNode* CheckTop(ContentNode* top) {
    return Model::FindStructureError(top, top->IsDefinition() ? kCategoryElementDef : kCategoryContent, true);
}

} // namespace

// --- removing -----------------------------------------------------------------------------------

int Model::RemoveDefinition(DefNode* definition) {
    // The root and a definition still referred to are refused before anything changes, so
    // DeleteDefinition removes the references first.
    if (definition == root_ || IsReferenced(definition)) return 0;
    ModelDefList& list = ListOf(definition);
    if (!list.Contains(definition)) return 0;
    // Read before the removal, which unlinks the definition from its neighbours; the undo record
    // needs it as the old position.
    auto* previous = static_cast<DefNode*>(definition->PrevSibling());
    list.Remove(definition);
    ForgetDefinition(definition);
    if (definition->attList) {
        definition->attList->RemoveMember(definition);
        // The link is cleared because the definition is no longer among the list's members, but
        // the list is remembered in formerAttList.
        definition->formerAttList = definition->attList;
        definition->attList = nullptr;
    }
    SetModified(true);
    NotifyViews(definition, kChangeRemoved);
    bool owned = definition->Type() == kTypeParamDef
                     ? undo_->RecordParamEntityDefRemoved(definition, previous)
                     : undo_->RecordElementDefRemoved(definition, previous);
    // A record that is kept takes over the definition. Otherwise it is deleted here, and only now,
    // since the views and the record call were still given the pointer.
    if (!owned) delete definition;
    return 1;
}

// Takes out a single node and leaves its children in its place. Definitions and references go
// their own ways, through RemoveDefinition and DetachSubtree. The removal is tried first and
// checked afterwards, so the way back (anchor, mode and last) is worked out while the node is
// still linked. After a success the node may be deleted, and the caller must not use it again.
int Model::RemoveNode(ContentNode* node) {
    if (!node) return 0;
    if (node->IsDefinition()) return RemoveDefinition(static_cast<DefNode*>(node));
    if (node->IsReference()) return DetachSubtree(node);

    // Found now because the node, once out, no longer leads to the tree that has to be checked.
    ContentNode* top = TopOf(node);
    TreeNode* anchor = nullptr;
    TreeNode* last = nullptr;
    int mode = 0;
    bool several = false;
    if (node->HasOwnChildren()) {
        anchor = node->FirstContent();
        // The first child marks the place: linking the node above it restores a node with one
        // child, while a run of children needs WrapRun from anchor to last.
        mode = kLinkAbove;
        last = node->LastChild();
        several = last != anchor;
        if (several && !IsSpliceable(node)) return 0;
    } else if (!ChildlessAnchor(node, &anchor, &mode)) {
        return 0;
    }
    if (!node->RemoveKeepChildren()) return 0;

    // On an error the node goes back where it was, and neither the log nor the views hear of the
    // attempt.
    if (CheckTop(top)) {
        if (several) {
            WrapRun(node, anchor, last);
        } else {
            anchor->Link(node, mode);
        }
        return 0;
    }
    SetModified(true);
    NotifyViews(node, kChangeRemoved);
    // The record needs the same data as the way back above: both ends of a run, or one anchor with
    // its link mode.
    bool owned = several ? undo_->RecordRemovedKeepingChildren(anchor, last, node)
                         : undo_->RecordTakenOut(anchor, node, mode);
    if (!owned) delete node;
    return 1;
}

// Unlike RemoveNode, this takes the children along with the node. Definitions are refused, as they
// leave through RemoveDefinition.
int Model::DetachSubtree(ContentNode* node) {
    if (!node || node->IsDefinition()) return 0;
    TreeNode* anchor = nullptr;
    int mode = 0;
    // The anchor and mode describe the node's place by something that stays in the tree, so they
    // must be found before Detach. Without an anchor there is no way back, and nothing is done.
    if (!ChildlessAnchor(node, &anchor, &mode)) return 0;
    ContentNode* top = TopOf(node);
    node->Detach();
    if (CheckTop(top)) {
        anchor->Link(node, mode);
        return 0;
    }
    SetModified(true);
    NotifyViews(node, kChangeDetached);
    // If the log does not keep the detached node, it is deleted here, so after a result of 1 the
    // caller must let go of it.
    if (!undo_->RecordDetached(anchor, node, mode)) delete node;
    return 1;
}

int Model::RemoveReference(ContentNode* reference) {
    if (!reference || !reference->IsReference()) return 0;
    int state = reference->ReadOnlyState();
    // References in the read-only states 2, 3 and 4 stay. DeleteDefinition allows for this by
    // testing IsReferenced after its removals.
    if (state >= 2 && state <= 4) return 0;
    // Read before the removal, which may delete the reference.
    auto* parent = static_cast<ContentNode*>(reference->Parent());
    undo_->BeginGroup();
    int removed = RemoveNode(reference);
    // An occurrence node left without a child has nothing to apply to and goes too, in the same
    // undo group. The result still speaks of the reference alone.
    if (removed && parent && parent->Kind() == kKindOccurrence && !parent->FirstChild()) RemoveNode(parent);
    undo_->EndGroup();
    return removed;
}

// Removes the references in both lists, then the definition itself. If some references had to
// stay, a definition that is not read-only is emptied instead of removed, and the result is 1 when
// no child is left.
int Model::DeleteDefinition(DefNode* definition) {
    if (!definition || !definition->IsDefinition()) return 0;
    SetViewRefresh(false);
    undo_->BeginGroup();
    elements_.RemoveReferences(*this, definition);
    paramEntities_.RemoveReferences(*this, definition);
    int done = 0;
    if (!IsReferenced(definition)) {
        done = RemoveNode(definition);
    } else if (definition->ReadOnlyState() == 0) {
        while (ContentNode* child = definition->FirstContent())
            if (!DetachSubtree(child)) break;
        done = definition->FirstChild() ? 0 : 1;
    }
    undo_->EndGroup();
    SetViewRefresh(true);
    // The definition may be deleted by now, so the views are told through the head of the element
    // list.
    NotifyViews(elements_.Head(), kChangeRedrawAll);
    return done;
}

// --- occurrences and types ----------------------------------------------------------------------

int Model::SetOccurrence(ContentNode* node, int occurrenceType) {
    if (!CanSetOccurrence(node, occurrenceType)) return 0;
    undo_->BeginGroup();
    ContentNode* subject = node;
    auto* parent = static_cast<ContentNode*>(node->Parent());
    // An occurrence is a node of its own above the one it applies to. If the caller names the
    // lower node, the existing occurrence above it is the one to change, so that no second one is
    // stacked on top.
    if (node->Kind() != kKindOccurrence && parent && parent->Kind() == kKindOccurrence) subject = parent;
    int result = 1;
    if (subject->Kind() == kKindOccurrence) {
        // Exactly one is expressed by having no occurrence node: RemoveNode takes it out and its
        // child moves up.
        if (occurrenceType == kTypeExactlyOne)
            RemoveNode(subject);
        else
            ChangeNodeType(subject, static_cast<NodeType>(occurrenceType));
    } else if (occurrenceType != kTypeExactlyOne) {
        ContentNode* occurrence = NewOccurrenceNode(static_cast<NodeType>(occurrenceType));
        if (!occurrence || !LinkNode(subject, occurrence, kLinkAbove)) {
            // The node was not linked, so it still belongs to this method; deleting null after a
            // failed allocation does nothing.
            delete occurrence;
            result = 0;
        }
    }
    SetModified(true);
    undo_->EndGroup();
    return result;
}

// Most types are changed in place. A reference type needs a RefNode object, so a new one is hung
// below the node and the node is then taken out from above it. The steps are recorded one by one
// in a single group, and a failed structure check reverses them.
int Model::ChangeNodeType(ContentNode* node, NodeType newType) {
    if (!node || node->Type() == newType || node->IsDefinition()) return 0;
    if (newType == kTypeElementDef || newType == kTypeParamDef) return 0;
    bool toReference = newType == kTypeElementRef || newType == kTypeParamRef;
    // A new reference has to point at something, so it starts at the first definition of its kind.
    DefNode* first = newType == kTypeParamRef ? paramEntities_.Head() : elements_.Head();
    // Nothing to point at, or children that a reference could not hold.
    if (toReference && (!first || node->HasOwnChildren())) return 0;

    undo_->BeginGroup();
    NodeType oldType = node->Type();
    DefNode* oldDefinition = nullptr;
    // A reference gives up its definition before it changes type, and the old one is kept for the
    // refusal paths below.
    if (node->IsReference()) {
        oldDefinition = static_cast<RefNode*>(node)->Definition();
        static_cast<RefNode*>(node)->SetDefinition(nullptr);
        undo_->RecordRetargeted(node, oldDefinition, nullptr);
    }
    RefNode* reference = nullptr;
    bool nodeOwned = true; // by the record of its removal (not while the log is suspended)
    if (toReference) {
        reference = new (std::nothrow) RefNode(first);
        if (!reference) {
            if (oldDefinition) {
                static_cast<RefNode*>(node)->SetDefinition(oldDefinition);
                undo_->RecordRetargeted(node, nullptr, oldDefinition);
            }
            undo_->EndGroup();
            return 0;
        }
        reference->SetType(newType);
        // Each record stands next to its step, in the order of the changes: type cleared,
        // reference linked below, node taken out above it.
        undo_->RecordTypeChanged(node, oldType, kTypeNone);
        node->SetType(kTypeNone);
        node->AppendChild(reference);
        undo_->RecordSubtreeLinked(node, reference, kLinkAppendChild);
        node->RemoveKeepChildren();
        nodeOwned = undo_->RecordTakenOut(reference, node, kLinkAbove);
    } else {
        undo_->RecordTypeChanged(node, oldType, newType);
        node->SetType(newType);
    }

    // The node may be out of the tree by now, so the check starts from whichever node now holds
    // the place.
    ContentNode* inPlace = reference ? reference : node;
    if (!CheckTop(TopOf(inPlace))) {
        SetModified(true);
        undo_->EndGroup();
        if (!reference) return NotifyViews(node, kChangeInPlace) ? 1 : 0;
        // The views find the node's place while it stands above the reference.
        reference->InsertAbove(node);
        int answer = NotifyViews(node, kChangeInPlace) ? 1 : 0;
        // The node stood there just for the notification. It leaves again, and is deleted unless
        // the log kept it.
        node->RemoveKeepChildren();
        if (!nodeOwned) delete node;
        return answer;
    }

    // Refused: every step is reversed, and recorded, so that undoing the group is harmless.
    if (reference) {
        // The reverse order: the node returns above the reference, and then the reference goes. As
        // the node is back in the tree, it is not deleted here, whatever nodeOwned says.
        reference->InsertAbove(node);
        undo_->RecordLinked(reference, node, kLinkAbove);
        reference->Detach();
        if (!undo_->RecordDetached(node, reference, kLinkAppendChild)) delete reference;
        undo_->RecordTypeChanged(node, kTypeNone, oldType);
    } else {
        undo_->RecordTypeChanged(node, newType, oldType);
    }
    node->SetType(oldType);
    // Restored last, once the node has its reference type again.
    if (oldDefinition) {
        static_cast<RefNode*>(node)->SetDefinition(oldDefinition);
        undo_->RecordRetargeted(node, nullptr, oldDefinition);
    }
    undo_->EndGroup();
    return 0;
}

// --- names, titles and references ---------------------------------------------------------------

int Model::RenameElement(ContentNode* node, const XText& name, bool checkOnly) {
    // The form of the name decides which kind is meant, and RenameDefinition refuses when the
    // definition behind the node is of the other kind.
    return RenameDefinition(node, name, checkOnly, IsParamEntityName(name));
}

int Model::RenameParamEntity(ContentNode* node, const XText& name, bool checkOnly) {
    return RenameDefinition(node, name, checkOnly, IsParamEntityName(name));
}

int Model::RenameDefinition(ContentNode* node, const XText& name, bool checkOnly, bool parameter) {
    DefNode* definition = DefinitionBehind(node);
    if (!definition || definition->Type() != (parameter ? kTypeParamDef : kTypeElementDef)) return 0;
    if (name.Length() == 0) return 0;
    DefNode* other = FindDefinition(name, parameter);
    // Finding the definition itself is no conflict, so a new name that the comparer holds equal to
    // the old one is allowed.
    if (other && other != definition) return 0;
    if (checkOnly) return 1;
    undo_->BeginGroup();
    // Copies, because the name is overwritten just below while the undo record and
    // RetargetReadOnlyRefs still need the old texts.
    XString oldName(definition->name);
    XString oldTitle(definition->title);
    definition->name.Assign(name);
    undo_->RecordRenamed(definition, oldName);
    // This has to follow the rename: the definition must have given up the old name before another
    // one is fetched under it.
    RetargetReadOnlyRefs(definition, oldName, oldTitle);
    SetModified(true);
    undo_->EndGroup();
    return NotifyViews(definition, kChangeRedrawAll) ? 1 : 0;
}

int Model::SetElementTitle(ContentNode* node, const XText& title, bool checkOnly) {
    return SetDefinitionTitle(node, title, checkOnly, false);
}

int Model::SetParamEntityTitle(ContentNode* node, const XText& title, bool checkOnly) {
    return SetDefinitionTitle(node, title, checkOnly, true);
}

int Model::SetDefinitionTitle(ContentNode* node, const XText& title, bool checkOnly, bool parameter) {
    DefNode* definition = DefinitionBehind(node);
    if (!definition) return 0;
    ModelDefList& list = parameter ? paramEntities_ : elements_;
    DefNode* holder = list.FindByTitle(title, syntax_->titles);
    // A title must be unique within the list searched; the definition may keep its own.
    if (holder && holder != definition) return 0;
    if (checkOnly) return 1;
    // Recorded first, since the definition's current title is passed as the old one and the next
    // line overwrites it.
    undo_->RecordRetitled(definition, definition->title);
    definition->title.Assign(title);
    SetModified(true);
    return NotifyViews(definition, kChangeRedrawAll) ? 1 : 0;
}

int Model::RetargetReference(ContentNode* reference, const XText& name) {
    return Retarget(reference, name, IsParamEntityName(name));
}

int Model::RetargetParamEntityReference(ContentNode* reference, const XText& name) {
    return Retarget(reference, name, IsParamEntityName(name));
}

int Model::Retarget(ContentNode* reference, const XText& name, bool parameter) {
    if (!reference || name.Length() == 0) return 0;
    // The kind of the reference must match the form of the name; an element reference is not
    // turned into a parameter-entity reference here.
    if (reference->Type() != (parameter ? kTypeParamRef : kTypeElementRef)) return 0;
    auto* ref = static_cast<RefNode*>(reference);
    DefNode* old = ref->Definition();
    const XSCmp* comparer = parameter ? syntax_->entityNames : syntax_->generalNames;
    if (old && old->name.Equals(comparer, name)) return 0;
    // The group opens before the definition is fetched, so that whatever fetching it records is
    // undone together with the retargeting.
    undo_->BeginGroup();
    DefNode* definition = parameter ? GetParamEntityDef(name) : GetElementDef(name);
    if (!definition) {
        undo_->EndGroup();
        return 0;
    }
    ref->SetDefinition(definition);
    SetModified(true);
    undo_->RecordRetargeted(ref, old, definition);
    undo_->EndGroup();
    return NotifyViews(ref, kChangeRetargeted) ? 1 : 0;
}

// Read-only references cannot follow a rename, so they are moved to a definition that carries the
// old name, the keeper. It is fetched only when the first such reference turns up, so a rename
// without any adds nothing.
void Model::RetargetReadOnlyRefs(DefNode* definition, const XText& oldName, const XText& oldTitle) {
    undo_->BeginGroup();
    DefNode* keeper = nullptr;
    // Collected first, because fetching the keeper may change a list while it is being walked.
    std::vector<RefNode*> found;
    for (ModelDefList* list : {&elements_, &paramEntities_})
        for (DefNode* d = list->Head(); d; d = DefList::After(d))
            for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d))
                if (n->IsReference() && static_cast<RefNode*>(n)->Definition() == definition &&
                    n->ReadOnlyState() != 0)
                    found.push_back(static_cast<RefNode*>(n));
    for (RefNode* reference : found) {
        if (!keeper) {
            keeper = GetElementDef(oldName);
            if (!keeper) break;
            // The old title and the suffix together measure at most 64; the title loses atoms.
            constexpr uint16_t kTitleLimit = 64;
            XString suffix = AppString(kStrReadOnly);
            XString title(oldTitle);
            const XSMetric* length = syntax_->stringLength;
            const XSMetric* atoms = TextServices::Instance() ? TextServices::Instance()->atomLength : nullptr;
            auto measure = [length](const XString& text) {
                return length ? length->measure(length, text.Data(), text.Length()) : text.Length();
            };
            // Shortens the title one atom a round and measures it with the suffix each time. If
            // the suffix measures 10 and the title 60, with atoms of 1, six rounds bring the title
            // to 54 and the whole to 64. An empty title ends the loop whatever the suffix
            // measures.
            for (;;) {
                XString whole(title);
                whole.Append(suffix);
                if (measure(whole) <= kTitleLimit || title.Length() == 0) break;
                uint16_t lastAtom = 0;
                for (uint16_t pos = 0; pos < title.Length();) {
                    uint16_t step =
                        atoms ? atoms->measure(atoms, title.Data() + pos, title.Length() - pos) : 1;
                    // A step of zero or past the end is taken as the rest of the title, so the
                    // walk always moves on and stays inside the text.
                    if (step == 0 || step > title.Length() - pos) step = title.Length() - pos;
                    lastAtom = pos;
                    pos += step;
                }
                // lastAtom is where the last atom starts, so the cut never splits one: in "abc"
                // with atoms of 1 it is 2, which leaves "ab".
                title.Truncate(lastAtom);
            }
            title.Append(suffix);
            keeper->title.Assign(title);
        }
        DefNode* old = reference->Definition();
        reference->SetDefinition(keeper);
        undo_->RecordRetargeted(reference, old, keeper);
    }
    undo_->EndGroup();
}

// Brings over the name, title, comments, attribute list and omitTag, but not the content. Returns
// null when the name is already taken here, so an existing definition is never overwritten.
DefNode* Model::ImportDefinition(const DefNode* source) {
    if (!source || !source->IsDefinition()) return nullptr;
    bool parameter = source->Type() == kTypeParamDef;
    if (FindDefinition(source->name, parameter)) return nullptr;
    ModelDefList& list = parameter ? paramEntities_ : elements_;
    // A source without a title lends its name. The title is made unique before the definition is
    // created, so the search sees just the titles that were there before.
    XString title(source->title.Length() ? source->title : source->name);
    MakeUnique(title, false,
               [this, &list](const XString& t) { return list.FindByTitle(t, syntax_->titles); });
    DefNode* definition = parameter ? GetParamEntityDef(source->name) : GetElementDef(source->name);
    if (!definition) return nullptr;
    definition->title.Assign(title);
    definition->CopyCommentsFrom(source->comments);
    if (source->attList && !parameter) {
        if (AttList* list = ImportAttList(source->attList)) {
            // Both directions of the link are set together, as RemoveDefinition relies on both. If
            // the list cannot be imported, the definition simply stays without one.
            list->AddMember(definition);
            definition->attList = list;
        }
    }
    definition->SetOmitTag(source->omitTag);
    return definition;
}
